# Files of this subsystem: LUMORA_CORE_SOURCES needs no widgets, LUMORA_UI_SOURCES may use them.
list(APPEND LUMORA_CORE_SOURCES
  render/frame.cpp
  render/draw_layer.cpp
  render/image_decode.cpp
)
list(APPEND LUMORA_CORE_SOURCES render/canvas_geometry.cpp)
list(APPEND LUMORA_UI_SOURCES render/canvas.cpp)
list(APPEND LUMORA_CORE_SOURCES
  render/composer.cpp
  render/picture_cache.cpp
  render/frame_pacer.cpp
  render/frame_rules.cpp
  render/audio_mix.cpp
  render/output_frame.cpp
)
list(APPEND LUMORA_UI_SOURCES render/picture.cpp)
list(APPEND LUMORA_UI_SOURCES
  render/studio_program.cpp
  render/studio_frame_loop.cpp
)
