/*
 * Loads the compiled-in logo from BinaryData and checks its exact byte size, its square 1254-pixel
 * format with alpha, a transparent corner and a visible centre.
 */
#include <gtest/gtest.h>

#include <BinaryData.h>
#include <juce_graphics/juce_graphics.h>

TEST (Resources, LogoIsCompiledInAsAnAlphaImage)
{
    ASSERT_EQ (BinaryData::morvelletransparent_pngSize, 42989);

    const auto logo = juce::ImageFileFormat::loadFrom (BinaryData::morvelletransparent_png,
                                                       (size_t) BinaryData::morvelletransparent_pngSize);
    ASSERT_TRUE (logo.isValid());
    EXPECT_EQ (logo.getWidth(), 1254);
    EXPECT_EQ (logo.getHeight(), 1254);
    EXPECT_TRUE (logo.hasAlphaChannel());
    EXPECT_EQ (logo.getPixelAt (0, 0).getAlpha(), 0) << "the corners are transparent";
    // 627 is half of 1254, so this is the middle pixel.
    EXPECT_GT (logo.getPixelAt (627, 627).getAlpha(), 0) << "the emblem covers the centre";
}
