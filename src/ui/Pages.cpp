/*
 * Each constructor only passes the processor on to Page, and the destructors are defaults.
 */
#include "ui/Pages.h"

MotorPage::MotorPage (KvarnelProcessor& p) : Page (p) {}
MotorPage::~MotorPage() = default;

MotionPage::MotionPage (KvarnelProcessor& p) : Page (p) {}
MotionPage::~MotionPage() = default;

FxPage::FxPage (KvarnelProcessor& p) : Page (p) {}
FxPage::~FxPage() = default;
