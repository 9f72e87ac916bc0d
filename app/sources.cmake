# Files of this subsystem: LUMORA_CORE_SOURCES needs no widgets, LUMORA_UI_SOURCES may use them.
list(APPEND LUMORA_CORE_SOURCES
  app/i18n.cpp
  app/english_table.cpp
  app/log.cpp
  app/gst_log.cpp
)
list(APPEND LUMORA_UI_SOURCES
  app/studio_window.cpp
)
