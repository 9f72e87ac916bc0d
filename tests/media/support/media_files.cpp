/*
 * Runs GStreamer pipelines given as text and reports the outcome as a string, empty on success.
 * writeClip turns a ClipSpec into such a description and passes it to runPipeline, which blocks on
 * the bus until end of stream, an error or the timeout.
 */
#include "media/support/media_files.h"

#include <gst/gst.h>

namespace testkit {

QString runPipeline(const QString& description, int timeoutSeconds) {
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
    if (!pipeline) {
        const QString why = QString::fromUtf8(error ? error->message : "parse failed");
        g_clear_error(&error);
        return why;
    }
    // The parser can return a pipeline and still set an error, so it is freed on this path too;
    // the bus decides the outcome.
    g_clear_error(&error);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message = gst_bus_timed_pop_filtered(
        bus, timeoutSeconds * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    QString why;
    if (!message) {
        why = QStringLiteral("the pipeline did not finish in time");
    } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError* failure = nullptr;
        gst_message_parse_error(message, &failure, nullptr);
        why = QString::fromUtf8(failure ? failure->message : "error");
        g_clear_error(&failure);
    }
    if (message) gst_message_unref(message);
    gst_object_unref(bus);
    // Elements must reach NULL before their last reference goes, also after a timeout.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return why;
}

QString writeClip(const QString& path, const ClipSpec& spec) {
    QString description =
        QStringLiteral(
            "videotestsrc num-buffers=%1 pattern=%2 ! video/x-raw,width=%3,height=%4,"
            "framerate=30/1 ! vp8enc deadline=1 ! queue ! webmmux name=mux ! filesink "
            "location=\"%5\"")
            .arg(spec.frames)
            .arg(QString::fromLatin1(spec.pattern))
            .arg(spec.width)
            .arg(spec.height)
            .arg(path);
    // 1600 samples at 48000 Hz last 1/30 s, one video frame, so equal buffer counts give equal
    // lengths: 30 buffers make 1 s of each.
    if (spec.sound)
        description += QStringLiteral(
                           " audiotestsrc num-buffers=%1 samplesperbuffer=1600 ! "
                           "audio/x-raw,rate=48000,channels=2 ! vorbisenc ! queue ! mux.")
                           .arg(spec.frames);
    return runPipeline(description, 120);
}

}  // namespace testkit
