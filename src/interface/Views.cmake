# The interface's views and symbols, served as qrc:/Quillo/<name> beside the module's qmldir.
# Included from the library's own folder: Qt 6.4 compiles the QML of only one subfolder per
# target when qt_target_qml_sources is called from several.
set(views
  interface/Caption.qml
  interface/FocusRing.qml
  interface/HelpTip.qml
  interface/IconButton.qml
  interface/NowPlaying.qml
  interface/OfferedButton.qml
  interface/OutsideText.qml
  interface/PanelButton.qml
  interface/PanelFooter.qml
  interface/PanelHeader.qml
  interface/PanelSlider.qml
  interface/PlayButton.qml
  interface/QuilloShell.qml
  interface/QuilloView.qml
  interface/ResultList.qml
  interface/ResultRow.qml
  interface/SearchBox.qml
  interface/SettingsPanel.qml
  interface/Symbol.qml
  interface/TinyBar.qml
  interface/TransportRow.qml
)
foreach(view ${views})
  cmake_path(GET view FILENAME alias)
  set_source_files_properties(${view} PROPERTIES QT_RESOURCE_ALIAS ${alias})
endforeach()
file(GLOB icons RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS interface/icons/*.svg)
foreach(icon ${icons})
  string(REPLACE "interface/" "" alias ${icon})
  set_source_files_properties(${icon} PROPERTIES QT_RESOURCE_ALIAS ${alias})
endforeach()
qt_target_qml_sources(quillocore QML_FILES ${views} RESOURCES ${icons})
