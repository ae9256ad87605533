/*
 * Tests the keyring project box, whose entries carry a kind and an id in item-data roles.
 * currentKeyringChanged is expected only when setCurrentKeyringId selects a kind-1 entry that is
 * not already current, with an exact-case id match. currentKeyringId returns the current entry's
 * id for any kind.
 */
#include "core/KnxKeyringProjectsWidget.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using qcl::KnxKeyringProjectsWidget;

namespace {

TEST(KnxKeyringProjectsWidgetTest, EmptyListHasNoIdAndReportsNothing)
{
    KnxKeyringProjectsWidget widget;
    QSignalSpy changes(&widget, &KnxKeyringProjectsWidget::currentKeyringChanged);
    EXPECT_TRUE(widget.currentKeyringId().isEmpty());
    widget.setCurrentKeyringId("P-1");
    // With no entries, an unknown id leaves nothing selected.
    EXPECT_EQ(widget.currentIndex(), -1);
    EXPECT_EQ(changes.count(), 0);
}

TEST(KnxKeyringProjectsWidgetTest, OnlyProjectEntriesReportTheirId)
{
    KnxKeyringProjectsWidget widget;
    // Adds an entry, then sets the kind and id on that last row.
    const auto addEntry = [&widget](const QString& text, unsigned int kind, const QString& id) {
        widget.addItem(text);
        widget.setItemData(widget.count() - 1, kind, KnxKeyringProjectsWidget::KindRole);
        widget.setItemData(widget.count() - 1, id, KnxKeyringProjectsWidget::IdRole);
    };
    addEntry("None", 0, "");
    addEntry("Project A", 1, "P-A");
    addEntry("Header", 2, "H");
    QSignalSpy changes(&widget, &KnxKeyringProjectsWidget::currentKeyringChanged);

    widget.setCurrentKeyringId("p-a");
    // The first entry added became current, so a missed id leaves the index at 0.
    EXPECT_EQ(widget.currentIndex(), 0) << "ids compare case-sensitively";
    widget.setCurrentKeyringId("P-A");
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.at(0).at(0).toString(), "P-A");
    widget.setCurrentKeyringId("P-A");
    EXPECT_EQ(changes.count(), 1) << "the current entry again changes nothing";

    // Selecting the kind-2 header by index does not report, yet its id is still read back.
    widget.setCurrentIndex(2);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(widget.currentKeyringId(), "H");
}

} // namespace
