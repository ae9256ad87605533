// Reads the port configuration dock the way a user sees it: its child widgets by object name, the
// port combo as a list of texts ("|" a separator, "[...]" a section header) and the current entry.
#pragma once

#include "vormek/access/connection/AccessPortConfig.h"

#include <QComboBox>
#include <QStringList>

#include <gtest/gtest.h>

namespace talvo::test {

template <class Widget>
Widget* dockChild(const qcl::AccessPortConfig& dock, const char* name)
{
    auto* found = dock.findChild<Widget*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

QComboBox* portCombo(const qcl::AccessPortConfig& dock);
QStringList portComboLayout(const qcl::AccessPortConfig& dock);
// The text of the current port entry.
QString currentPortText(const qcl::AccessPortConfig& dock);
// Makes the entry with the text current; false when there is none.
bool choosePort(const qcl::AccessPortConfig& dock, const QString& text);
// Whether the child is shown within the dock (the dock itself need not be on screen).
bool isShown(const qcl::AccessPortConfig& dock, const char* name);

int portIdOf(const ConnectorPtr& port);

}  // namespace talvo::test
