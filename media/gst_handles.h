#pragma once

#include <gst/gst.h>

#include <memory>
#include <string>

// Owning handles for the GStreamer and GLib objects the sources hold, so that
// no path leaks a reference and a pipeline is always brought to NULL before
// it goes. Used on whatever thread owns the holder.
namespace lumora {

struct ObjectUnref {
    void operator()(gpointer object) const { gst_object_unref(object); }
};
struct CapsUnref {
    void operator()(GstCaps* caps) const { gst_caps_unref(caps); }
};
struct SampleUnref {
    void operator()(GstSample* sample) const { gst_sample_unref(sample); }
};
struct MessageUnref {
    void operator()(GstMessage* message) const { gst_message_unref(message); }
};
struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
struct GFree {
    void operator()(gpointer memory) const { g_free(memory); }
};

template <typename T>
using GstObjectPtr = std::unique_ptr<T, ObjectUnref>;
using ElementPtr = GstObjectPtr<GstElement>;
using BusPtr = GstObjectPtr<GstBus>;
using PadPtr = GstObjectPtr<GstPad>;
using CapsPtr = std::unique_ptr<GstCaps, CapsUnref>;
using SamplePtr = std::unique_ptr<GstSample, SampleUnref>;
using MessagePtr = std::unique_ptr<GstMessage, MessageUnref>;
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;
using GCharPtr = std::unique_ptr<gchar, GFree>;

// Takes ownership of a freshly created element, sinking its floating
// reference; null stays null.
inline ElementPtr adoptElement(GstElement* element) {
    return ElementPtr(element ? GST_ELEMENT(gst_object_ref_sink(element)) : nullptr);
}

// Text of a GLib string that is freed here; null gives an empty text.
inline std::string takeString(gchar* text) {
    GCharPtr owned(text);
    return owned ? std::string(owned.get()) : std::string();
}

// "video/x-raw, width=(int)1280, ..." for caps, empty for null caps.
inline std::string capsText(const GstCaps* caps) {
    return caps ? takeString(gst_caps_to_string(caps)) : std::string();
}

// A pipeline reference whose release first sets the pipeline to NULL, which
// stops its streaming threads. Setting NULL can block (network sinks,
// drivers), so the owner decides on which thread the last release happens.
class PipelineHandle {
public:
    PipelineHandle() = default;
    explicit PipelineHandle(GstElement* pipeline) : pipeline(pipeline) {}
    PipelineHandle(PipelineHandle&& other) noexcept : pipeline(other.pipeline) {
        other.pipeline = nullptr;
    }
    PipelineHandle& operator=(PipelineHandle&& other) noexcept {
        if (this != &other) {
            reset();
            pipeline = other.pipeline;
            other.pipeline = nullptr;
        }
        return *this;
    }
    PipelineHandle(const PipelineHandle&) = delete;
    PipelineHandle& operator=(const PipelineHandle&) = delete;
    ~PipelineHandle() { reset(); }

    GstElement* get() const { return pipeline; }
    GstBin* bin() const { return GST_BIN(pipeline); }
    explicit operator bool() const { return pipeline != nullptr; }

    void reset() {
        if (!pipeline) return;
        GstElement* old = pipeline;
        pipeline = nullptr;
        gst_element_set_state(old, GST_STATE_NULL);
        gst_object_unref(old);
    }

private:
    GstElement* pipeline = nullptr;
};

// A buffer mapped for reading for the life of the object.
class BufferMap {
public:
    explicit BufferMap(GstBuffer* buffer) : buffer(buffer) {
        mapped = buffer && gst_buffer_map(buffer, &info, GST_MAP_READ);
    }
    BufferMap(const BufferMap&) = delete;
    BufferMap& operator=(const BufferMap&) = delete;
    ~BufferMap() {
        if (mapped) gst_buffer_unmap(buffer, &info);
    }

    bool ok() const { return mapped; }
    const guint8* data() const { return info.data; }
    gsize size() const { return info.size; }

private:
    GstBuffer* buffer;
    GstMapInfo info = GST_MAP_INFO_INIT;
    bool mapped = false;
};

}  // namespace lumora
