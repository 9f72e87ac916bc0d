# Files of this subsystem: LUMORA_CORE_SOURCES needs no widgets, LUMORA_UI_SOURCES may use them.
list(APPEND LUMORA_CORE_SOURCES
  render/frame.cpp
  render/draw_layer.cpp
)
