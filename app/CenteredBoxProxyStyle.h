// CenteredBoxProxyStyle: places the check box and the decoration of an item-view cell by the
// alignment the model gives (ConfigurationModel's CheckAlignmentRole and DecorationAlignmentRole),
// and lets the focus frame of such a cell cover the whole cell. The configuration table uses it to
// centre the Write check box and right-align the lock row's warning icon. GUI thread only.
#pragma once

#include <QProxyStyle>

namespace talvo {

class CenteredBoxProxyStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    QRect subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const override;
};

}  // namespace talvo
