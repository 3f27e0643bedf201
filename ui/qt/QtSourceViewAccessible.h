#pragma once

class QAccessibleInterface;
class QObject;
class QString;

// The accessibility factory that presents QtSourceView to assistive technology as a read-only
// multi-line text; installed once by the first view.
QAccessibleInterface *accessibleSourceView(const QString &className, QObject *object);
