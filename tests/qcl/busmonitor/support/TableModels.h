// Small generic tables for the output tests of the telegram table: a model of the given texts with
// column titles, or rows x columns cells named "r<row>c<column>".
#pragma once

#include <QStandardItemModel>
#include <QStringList>

#include <memory>
#include <vector>

namespace talvo::test {

std::unique_ptr<QStandardItemModel> tableModel(const QStringList& titles, const std::vector<QStringList>& rows);
std::unique_ptr<QStandardItemModel> numberedTableModel(int rows, int columns);

}  // namespace talvo::test
