#pragma once

#include <juce_core/juce_core.h>

#include <ostream>

/** `kvarnel-cli params …`: lists the parameters or shows the text of given values. */
int runParamsCommand (const juce::StringArray& args, std::ostream& out, std::ostream& err);

/** `kvarnel-cli tables …`: writes the wavetables as WAV files for other synthesizers. */
int runTablesCommand (const juce::StringArray& args, std::ostream& out, std::ostream& err);

/** `kvarnel-cli render …`: renders through the processor offline into a WAV file. */
int runRenderCommand (const juce::StringArray& args, std::ostream& out, std::ostream& err);

/** `kvarnel-cli bench …`: real-time factors of fixed scenarios on one core. */
int runBenchCommand (const juce::StringArray& args, std::ostream& out, std::ostream& err);

/** `kvarnel-cli presets [--json]`: the factory sounds with every value they set. */
int runPresetsCommand (const juce::StringArray& args, std::ostream& out, std::ostream& err);

/** `kvarnel-cli shot …`: a PNG snapshot of one editor page in one language. */
int runShotCommand (const juce::StringArray& args, std::ostream& out, std::ostream& err);
