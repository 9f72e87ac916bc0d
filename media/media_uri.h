#pragma once

#include <QString>
#include <string>

namespace lumora {

// The URI to open for a video layer's address: the text exactly as given, in
// UTF-8, when it parses as a URL with one of the schemes file, http, https,
// rtsp, rtsps, rtmp or rtmps. Anything else, a bare local path and an empty
// text included, throws std::runtime_error("URL multimedia no compatible").
// Any thread.
std::string checkMediaUri(const QString& url);

}  // namespace lumora
