/*
 * Resolves, once per tree, the table's parameters to the tree's atomic raw values, building
 * parallel vectors in which values[i] and targets[i] belong to the same table row. fillParams then
 * walks those vectors by index and writes each value through its target's offset and conversion
 * into a Params.
 */
#include "ParamCache.h"

#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace tb
{
ParamCache::ParamCache (juce::AudioProcessorValueTreeState& treeToUse) : tree (treeToUse)
{
    for (auto* parameter : tree.processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            byId[withId->paramID] = tree.getRawParameterValue (withId->paramID);

    for (const auto& row : parameterTable())
    {
        ids.add (row.id);
        const auto found = byId.find (row.id);
        // A missing identifier or a null pointer throws, so the vectors always match the table row
        // for row.
        if (found == byId.end() || found->second == nullptr)
            throw std::logic_error ("the parameter cache has no parameter \"" + row.id.toStdString() + "\"");
        values.push_back (found->second);
        targets.push_back (row.field);
    }
}

void fillParams (const ParamCache& cache, Params& params)
{
    // Each offset was measured from a field of the type its conversion writes (the table's
    // builder takes the field by reference), so every cast below meets the type it names.
    auto* base = reinterpret_cast<char*> (&params);
    const auto count = cache.values.size();
    for (size_t i = 0; i < count; ++i)
    {
        // Relaxed loads order nothing across parameters, so one snapshot may mix values from
        // before and after a concurrent change.
        const float v = cache.values[i]->load (std::memory_order_relaxed);
        auto* field = base + cache.targets[i].offset;
        switch (cache.targets[i].conversion)
        {
            case SnapshotField::Conversion::index:
                *reinterpret_cast<int32_t*> (field) = static_cast<int32_t> (v);
                break;
            // lround sends halves away from zero: 2.5 gives 3 and −2.5 gives −3, where index would
            // give 2 and −2.
            case SnapshotField::Conversion::nearest:
                *reinterpret_cast<int32_t*> (field) = static_cast<int32_t> (std::lround (v));
                break;
            case SnapshotField::Conversion::flag:
                *reinterpret_cast<bool*> (field) = v > 0.5f;
                break;
            case SnapshotField::Conversion::copy:
                *reinterpret_cast<float*> (field) = v;
                break;
            // For example −6 dB gives about 0.501 and 0 dB gives 1.
            case SnapshotField::Conversion::decibels:
                *reinterpret_cast<float*> (field) = std::pow (10.0f, v / 20.0f);
                break;
        }
    }
}
} // namespace tb
