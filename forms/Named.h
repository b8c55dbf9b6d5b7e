#pragma once

#include <QObject>
#include <QString>

// Gives a component its name from the form, so that tests and accessibility find it.
template<typename T>
T *named(T *object, const char *name)
{
    object->setObjectName(QString::fromLatin1(name));
    return object;
}
