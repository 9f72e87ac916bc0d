# Files of this subsystem: LUMORA_CORE_SOURCES needs no widgets, LUMORA_UI_SOURCES may use them.
list(APPEND LUMORA_CORE_SOURCES
  media/element.cpp
  media/capture_size.cpp
  media/stall_rules.cpp
  media/sample_queue.cpp
  media/media.cpp
  media/audio_process.cpp
  media/audio_capture.cpp
  media/media_uri.cpp
  media/devices.cpp
  media/teardown.cpp
)
# Encoding outputs and the stream destination rules.
list(APPEND LUMORA_CORE_SOURCES
  media/output.cpp
  media/output_feed.cpp
  media/destination_rules.cpp
  media/secret_scrub.cpp
)
list(APPEND LUMORA_UI_SOURCES
  media/studio_sources.cpp
  media/studio_outputs.cpp
)
