#include "TestEnvironment.h"
#include "UserDefaults.h"
#include "UserDefaultsFile.h"

#include <gtest/gtest.h>

class UserDefaultsTest : public KivraTest
{
};

TEST_F(UserDefaultsTest, IntegersAndRealsKeepTheirType)
{
    const QVariantMap values{{"i", qint64(42)}, {"r", 42.0}};
    const auto decoded = UserDefaultsFile::decode(UserDefaultsFile::encode(values));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->value("i").typeId(), QMetaType::LongLong);
    EXPECT_EQ(decoded->value("r").typeId(), QMetaType::Double);
}
