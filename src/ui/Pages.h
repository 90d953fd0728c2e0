#pragma once

#include "ui/Controls.h"

/** The MOTOR page: chambers, hub, noise, drive, voices, filters and amplifier. */
class MotorPage : public Page
{
public:
    explicit MotorPage (KvarnelProcessor& processor);
    ~MotorPage() override;
};

/** The MOVEMENT page: envelopes, LFOs, the step sequencer and the patch bay. */
class MotionPage : public Page
{
public:
    explicit MotionPage (KvarnelProcessor& processor);
    ~MotionPage() override;
};

/** The EFFECTS page: chorus, delay, reverb and master. */
class FxPage : public Page
{
public:
    explicit FxPage (KvarnelProcessor& processor);
    ~FxPage() override;
};
