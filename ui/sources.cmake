# Files of this subsystem: LUMORA_CORE_SOURCES needs no widgets, LUMORA_UI_SOURCES may use them.
list(APPEND LUMORA_CORE_SOURCES
  ui/meter_band.cpp
  ui/properties_rules.cpp
)
list(APPEND LUMORA_UI_SOURCES
  ui/studio_layout.cpp
  ui/scene_panel.cpp
  ui/properties_panel.cpp
  ui/studio_dialogs.cpp
  ui/push_button.cpp
  ui/properties_form.cpp
  ui/validated_page.cpp
  ui/about_box.cpp
  ui/onboarding_wizard.cpp
)
