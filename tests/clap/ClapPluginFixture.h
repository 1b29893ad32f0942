#pragma once

// The usual starting point of the host's tests: the built plug-in loaded, a
// strict host and one instance of it.

#include "ClapTestHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace clap_test
{
    /** A loaded library, a host and one instance: the usual starting point. */
    class ClapPluginTest : public testing::Test
    {
    protected:
        PluginLibrary library { pluginPath() };
        TestHost host;
        std::unique_ptr<Instance> instance = std::make_unique<Instance> (library, host);

        void TearDown() override
        {
            instance.reset();
            EXPECT_TRUE (host.problems().empty()) << host.problems().front();
        }

        /** Applies parameter values while inactive, through a main-thread flush. */
        void flushParameters (std::initializer_list<std::pair<const char*, double>> values, OutputEvents* out = nullptr)
        {
            InputEvents in;
            for (auto& [name, value] : values)
                in.addParameter (instance->parameterId (name), value);

            OutputEvents sink;
            instance->params->flush (instance->plugin, in.list(), (out != nullptr ? out : &sink)->list());
        }

        /** Processes `frames` samples of sine in blocks, on the audio thread. */
        void processFrames (AudioBlock& block, uint32_t frames, uint32_t blockSize,
                            const InputEvents* firstEvents = nullptr, OutputEvents* out = nullptr)
        {
            host.onAudioThread ([&]
            {
                double phase = 0.0;
                bool first = true;
                for (uint32_t done = 0; done < frames;)
                {
                    const uint32_t n = std::min (blockSize, frames - done);
                    block.fill (n, phase);
                    const auto process = block.process (n, first ? firstEvents : nullptr, out);
                    ASSERT_NE (instance->plugin->process (instance->plugin, &process), CLAP_PROCESS_ERROR);
                    ASSERT_TRUE (block.outputsFinite (n));
                    first = false;
                    done += n;
                }
            });
        }

        void startProcessing()
        {
            bool started = false;
            host.onAudioThread ([&] { started = instance->plugin->start_processing (instance->plugin); });
            ASSERT_TRUE (started);
        }

        void stopProcessing()
        {
            host.onAudioThread ([&] { instance->plugin->stop_processing (instance->plugin); });
        }

        std::vector<uint8_t> saveState (size_t chunk = SIZE_MAX)
        {
            MemoryStreams streams;
            streams.chunk = chunk;
            auto writer = streams.writer();
            EXPECT_TRUE (instance->state->save (instance->plugin, &writer));
            return streams.bytes;
        }
    };
}
