import QtQuick
import QtQuick.NotInstalledHere

// Content that needs a QML module the installation lacks.
Item {
}
