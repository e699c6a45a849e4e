#pragma once

// The fixture of every test that drives the window set: the set made in SetUp and taken down in
// TearDown, so that a failed assertion leaves no live window set for the next test; and the
// reporter, file dialogs and questions a test put in place go back to the program's own.
#include <gtest/gtest.h>

#include "app/forms.h"
#include "platform/errors.h"
#include "widgets/filedialogs.h"

class WindowSetTest : public ::testing::Test {
  protected:
    void SetUp() override { CreateWindowSet(); }
    void TearDown() override {
        DestroyWindowSet();
        platform::SetQuestions(nullptr);
        platform::SetFileDialogs(nullptr);
        platform::SetErrorReporter(nullptr);
    }
};
