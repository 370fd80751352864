#include "config/FontChoice.h"

#include "platform/Dialogs.h"
#include "store/FontSpec.h"

namespace fontchoice
{

bool choose(QWidget *over, store::SharedFont &shared, QString &spec)
{
    const store::FontData preset = shared.fontFromSpec(spec);
    QFont font = store::toQFont(preset);
    QColor color = store::colorFromValue(preset.color);
    if (!Dialogs::chooseFont(over, font, color))
        return false;
    // The dialog keeps the script of the font it was given; an unreadable spec gets Chinese.
    const int charset = store::splitSpecFields(spec).size() == 8 ? preset.charset : 134;
    store::FontData chosen = store::fromQFont(font, color, charset);
    // A colour left as it was keeps its stored value, so a system colour stays a reference.
    if (color.rgb() == store::colorFromValue(preset.color).rgb())
        chosen.color = preset.color;
    spec = store::specFromFont(chosen);
    return true;
}

} // namespace fontchoice
