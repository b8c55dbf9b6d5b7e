#pragma once

#include "forms/MessageBox.h"
#include "store/Errors.h"

#include <QObject>

#include <exception>
#include <type_traits>

class QWidget;

// No exception may cross the Qt event loop: every handler runs its body through guarded(),
// the one place where a failed handler's message reaches the application's error box.
// The silent abort ends the handler and shows nothing.
template<typename Body>
bool guarded(QWidget *parent, Body &&body)
{
    try {
        body();
        return true;
    } catch (const SilentAbort &) {
    } catch (const QuenloError &e) {
        MessageBox::showError(parent, e.message());
    } catch (const std::exception &e) {
        MessageBox::showError(parent, QString::fromUtf8(e.what()));
    } catch (...) {
        MessageBox::showError(parent, QStringLiteral("Unknown error"));
    }
    return false;
}

// Connects `signal` to a handler of `window` that runs through guarded(): a member function
// of the window (`&TfrmX::btnYClick`) or a callable without arguments.
template<typename Sender, typename Signal, typename Window, typename Handler>
QMetaObject::Connection connectGuarded(Sender *sender, Signal signal, Window *window, Handler handler)
{
    return QObject::connect(sender, signal, window, [window, handler] {
        guarded(window, [&] {
            if constexpr (std::is_member_function_pointer_v<Handler>)
                (window->*handler)();
            else
                handler();
        });
    });
}
