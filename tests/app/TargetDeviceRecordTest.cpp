/*
 * Checks TargetDevice as a plain record with no bus: a fresh record taking an address, and item
 * rows being built, found by role id or row index, changed and cleared.
 */
#include "app/device/TargetDevice.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include <stdexcept>

using namespace talvo;

TEST(TargetDeviceRecordTest, OnlyAnotherAddressForgetsTheIdentification)
{
    TargetDevice device;
    device.setIndividualAddress(0x1105);
    EXPECT_EQ(device.getIndividualAddress(), 0x1105);
    EXPECT_EQ(device.getState(), IdentificationState::NotRead);
}

TEST(TargetDeviceRecordTest, ItemsAreFoundByRoleAndRow)
{
    TargetDevice device;
    device.addDeviceInfoItem("Manufacturer Id", 0, 12, false);
    // addDeviceInfoItem returns a reference, so setting id on it tags that row as the serial
    // number at row 1.
    device.addDeviceInfoItem("Serial Number", 0, 11, true).id = SerialNumberItem;
    // Appends three rows: the FDSK (written, never read, 16 bytes), the certificate (neither read
    // nor written, 18 bytes) and the lock state.
    device.addFdskItems();

    const auto& items = device.getItems();
    ASSERT_EQ(items.size(), 5u);  // without production interface the lock item is there
    EXPECT_EQ(items[2].name, "FDSK");
    EXPECT_EQ(items[3].name, "ETS certificate");
    EXPECT_EQ(items[4].name, "FDSK write lock state");
    EXPECT_FALSE(items[2].readOperation);
    EXPECT_TRUE(items[2].writeOperation);
    EXPECT_FALSE(items[3].readOperation || items[3].writeOperation);
    EXPECT_EQ(items[2].size, 16);
    EXPECT_EQ(items[3].size, 18);

    EXPECT_TRUE(device.hasItem(FdskLockStateItem));
    EXPECT_FALSE(device.hasItem(PlainItem));
    EXPECT_EQ(device.rowOfItem(SerialNumberItem), 1u);
    // An absent id also gives row 0, the same as the first row's index, so hasItem is what tells
    // absence apart.
    EXPECT_EQ(device.rowOfItem(PlainItem), 0u);
    EXPECT_EQ(device.itemById(CertificateItem).name, "ETS certificate");
    // With five rows, itemById throws Poco::Exception for an absent id, while itemAt(5) throws
    // std::out_of_range.
    EXPECT_THROW(device.itemById(PlainItem), Poco::Exception);
    EXPECT_THROW(device.itemAt(5), std::out_of_range);

    device.setItemValue(1, {0x00, 0xFA});
    EXPECT_TRUE(device.itemAt(1).isChanged());

    device.clearItems();
    EXPECT_TRUE(device.getItems().empty());
}
