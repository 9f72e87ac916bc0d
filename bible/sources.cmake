# Files of this subsystem: LUMORA_CORE_SOURCES needs no widgets, LUMORA_UI_SOURCES may use them.
list(APPEND LUMORA_CORE_SOURCES
  bible/books.cpp
  bible/ref.cpp
  bible/local.cpp
)
list(APPEND LUMORA_UI_SOURCES
  bible/studio_verses.cpp
)
list(APPEND LUMORA_CORE_SOURCES
  bible/service_url.cpp
  bible/verse_rules.cpp
  bible/api.cpp
  bible/translate_verse.cpp
)
