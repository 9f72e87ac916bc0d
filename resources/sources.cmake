list(APPEND LUMORA_RESOURCE_FILES
  resources/logo.png
  resources/bible-en-kjv.qz
  resources/bible-es-rv1909.qz
)
