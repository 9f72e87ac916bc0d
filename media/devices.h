#pragma once

#include <gst/gst.h>

#include <QString>
#include <vector>

// The capture devices GStreamer's device monitor knows of, for the camera and
// audio choosers. GUI thread; the monitor is used synchronously.
namespace lumora {

// Every pointer carries one reference that belongs to the caller.
struct CaptureDevices {
    std::vector<GstDevice*> video;  // class "Video/Source...", in monitor order
    std::vector<GstDevice*> audio;  // every other device found
};

// Runs a device monitor filtered on "Video/Source" and "Audio/Source" once.
CaptureDevices listCaptureDevices();

// Drops the reference of every entry and empties the list.
void releaseDevices(std::vector<GstDevice*>& devices);

QString deviceDisplayName(GstDevice* device);

}  // namespace lumora
