#pragma once

#include <gst/gst.h>

#include <string>
#include <vector>

// Capture devices that exist only inside the test process: a GStreamer
// device provider, registered at the highest rank, that offers whatever the
// test describes. The elements are built from gst-launch descriptions, so a
// "camera" can be a videotestsrc with chosen caps and a "microphone" an
// audiotestsrc with a known wave.
namespace testkit {

struct DeviceSpec {
    std::string name;         // display name
    std::string deviceClass;  // "Video/Source" or "Audio/Source"
    std::string caps;         // what the device reports; empty = no caps
    std::string element;      // gst-launch description; empty = creation fails
};

// Registers the provider once, with the element "lumoratestcamera" (a live
// test pattern in a bin, with an integer "device-index"); call after gst_init.
void registerTestDeviceProvider();

// The devices the provider reports from now on.
void setTestDevices(std::vector<DeviceSpec> devices);

// A device outside any monitor, with one reference for the caller.
GstDevice* makeTestDevice(const DeviceSpec& spec);

}  // namespace testkit
