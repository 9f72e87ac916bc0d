/*
 * Takes a one-time list of video and audio sources from a GStreamer device monitor. The vectors
 * hold counted references as raw pointers, so their holder must pass each one to releaseDevices.
 */
#include "media/devices.h"

#include "media/gst_handles.h"

namespace lumora {

CaptureDevices listCaptureDevices() {
    CaptureDevices found;
    GstObjectPtr<GstDeviceMonitor> monitor(gst_device_monitor_new());
    gst_device_monitor_add_filter(monitor.get(), "Video/Source", nullptr);
    gst_device_monitor_add_filter(monitor.get(), "Audio/Source", nullptr);
    gst_device_monitor_start(monitor.get());
    GList* list = gst_device_monitor_get_devices(monitor.get());
    for (GList* item = list; item; item = item->next) {
        auto* device = GST_DEVICE(item->data);
        const std::string klass = takeString(gst_device_get_device_class(device));
        // The two filters admit only these classes, so whatever is not video is audio.
        auto& target = klass.rfind("Video/Source", 0) == 0 ? found.video : found.audio;
        // The list's own references are dropped below; this extra one keeps the device alive for
        // the caller.
        target.push_back(GST_DEVICE(gst_object_ref(device)));
    }
    g_list_free_full(list, gst_object_unref);
    gst_device_monitor_stop(monitor.get());
    return found;
}

void releaseDevices(std::vector<GstDevice*>& devices) {
    for (GstDevice* device : devices) gst_object_unref(device);
    devices.clear();
}

QString deviceDisplayName(GstDevice* device) {
    return QString::fromStdString(takeString(gst_device_get_display_name(device)));
}

}  // namespace lumora
