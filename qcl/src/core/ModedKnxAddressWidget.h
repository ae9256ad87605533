// The editor of KNX address properties: a KnxAddressSmallWidget with a "Dec"/"Hex" mode box. With
// live update off it reports an edited address only once, when it is destroyed (the property editor
// closes). GUI thread only.
#pragma once

#include <QWidget>

class QComboBox;

namespace qcl {

class KnxAddressSmallWidget;

class ModedKnxAddressWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ModedKnxAddressWidget(QWidget* parent = nullptr);
    ~ModedKnxAddressWidget() override;

    unsigned short address() const;
    void setAddress(unsigned short address);
    void setAddressType(int type);
    // 0 Dec, 1 Hex; a mode without an item changes nothing.
    void setMode(int mode);
    void setReadOnly(bool readOnly);
    void setLiveUpdate(bool liveUpdate) { _liveUpdate = liveUpdate; }

    KnxAddressSmallWidget* smallWidget() const { return _smallWidget; }
    QComboBox* modeBox() const { return _modeBox; }

signals:
    void addressChanged(ushort address);

public slots:
    void onModeChanged(int index);
    void onAddressChanged(ushort address);

private:
    KnxAddressSmallWidget* _smallWidget;
    QComboBox* _modeBox;
    bool _pending = false;
    bool _liveUpdate = true;
};

}  // namespace qcl
