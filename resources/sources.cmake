list(APPEND LUMORA_RESOURCE_FILES
  resources/logo.png
)
