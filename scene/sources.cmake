# Files of this subsystem: LUMORA_CORE_SOURCES needs no widgets, LUMORA_UI_SOURCES may use them.
list(APPEND LUMORA_CORE_SOURCES
  scene/layer.cpp
  scene/scene_def.cpp
  scene/default_scene.cpp
  scene/project_file.cpp
  scene/layer_revival.cpp
  scene/scene_edit.cpp
)
list(APPEND LUMORA_UI_SOURCES scene/studio_project.cpp)
