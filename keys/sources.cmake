# Files of this subsystem: LUMORA_CORE_SOURCES needs no widgets, LUMORA_UI_SOURCES may use them.
list(APPEND LUMORA_CORE_SOURCES
  keys/key_store.cpp
)
