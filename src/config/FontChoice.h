#pragma once
// The font chooser shared by every font field of the main window.
#include <QString>

class QWidget;

namespace store
{
class SharedFont;
}

namespace fontchoice
{

// Presets the font dialog with the font `spec` describes; on OK replaces `spec` by the chosen
// font's spec. False, with `spec` unchanged, when the dialog is cancelled.
bool choose(QWidget *over, store::SharedFont &shared, QString &spec);

} // namespace fontchoice
