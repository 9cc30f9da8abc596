/*
 * Checks that the first InitSystemImageLists call makes both lists and that a second call keeps
 * the same objects.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "Support/ImmaginiSistema.h"
#include "Support/Sistema.h"

TEST(SystemImageLists, AreMadeOnceAndOwnedByTheApplication) {
    // Holds only if nothing earlier in this process has made the lists.
    EXPECT_EQ(SystemImagesLarge(), nullptr);
    InitSystemImageLists();
    TImageList* large = SystemImagesLarge();
    TImageList* small = SystemImagesSmall();
    ASSERT_NE(large, nullptr);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(large->Width(), 32);
    EXPECT_EQ(small->Width(), 16);
    EXPECT_EQ(large->parent(), QCoreApplication::instance());
    EXPECT_EQ(small->parent(), QCoreApplication::instance());
    InitSystemImageLists();
    EXPECT_EQ(SystemImagesLarge(), large);
    EXPECT_EQ(SystemImagesSmall(), small);
}
