#include "forms/EngineSandbox.h"

#include "forms/MessageBox.h"
#include "resources/Texts.h"

#include <QRegularExpression>

namespace {

// The ways the engine itself accepts to run without its sandbox: the variable (set at all,
// whatever its value), or the switch among the program's arguments or the engine's own flags.
bool sandboxSwitchedOff(const QStringList &arguments)
{
    if (qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        return true;
    const QString noSandbox = QStringLiteral("--no-sandbox");
    if (arguments.contains(noSandbox))
        return true;
    const QString flags = qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS");
    return flags.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).contains(noSandbox);
}

} // namespace

bool EngineCanStart(bool asRoot, const QStringList &arguments)
{
    if (!asRoot || sandboxSwitchedOff(arguments))
        return true;
    const QString text = Texts::sandboxAsRoot();
    MessageBox::writeToStandardError(text);
    MessageBox::showError(nullptr, text);
    return false;
}
