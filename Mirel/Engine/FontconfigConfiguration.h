#pragma once

#include <cstdint>
#include <mutex>
#include <string>

typedef struct _FcConfig FcConfig;

namespace mirel::engine {

// The one way the application uses fontconfig. A value of this type is a lease on fontconfig's
// current configuration: it holds the process's fontconfig lock (so our calls run one at a time)
// and a reference to the configuration, so that the configuration stays alive while it is used
// even when fonts change and a newer configuration replaces it.
//
// fontconfig's own automatic rescans are switched off: they replace and free the current
// configuration behind any caller holding a bare pointer. The lease looks at the font folders
// itself instead and, when one of them changed, loads a new configuration on a thread of its own
// (keeping the font files the application added) while the current one serves every caller; the
// new one replaces it once loaded.
class FontconfigConfiguration {
public:
    // The current configuration, at once; the font folders are looked at when they were last
    // looked at a second ago or more, and a change begins loading a new configuration.
    static FontconfigConfiguration acquire();
    // The current configuration after looking at the font folders now and waiting for the new
    // configuration a change loads (a listing of installed fonts reads them anew on each call; it
    // runs on a worker). A thread that already holds a lease is served at once.
    static FontconfigConfiguration acquireRescanned();

    FontconfigConfiguration(FontconfigConfiguration&& other) noexcept;
    FontconfigConfiguration& operator=(FontconfigConfiguration&&) = delete;
    FontconfigConfiguration(const FontconfigConfiguration&) = delete;
    FontconfigConfiguration& operator=(const FontconfigConfiguration&) = delete;
    ~FontconfigConfiguration();

    // Null when fontconfig could not load any configuration.
    FcConfig* get() const { return config_; }
    // Changes whenever a new configuration replaced the previous one (for caches of lookups).
    std::uint64_t generation() const { return generation_; }

    // Makes a font file known to this configuration and to every later one; false when fontconfig
    // cannot read it.
    bool addApplicationFont(const std::string& path);

    // Loads a new configuration now, whether or not a folder changed (tests that point
    // FONTCONFIG_FILE elsewhere).
    static void reloadForTesting();
    // Whether the calling thread loaded the current configuration (never: loads have their own).
    static bool lastLoadedOnCallingThreadForTesting();

private:
    FontconfigConfiguration(std::unique_lock<std::recursive_mutex> lock, FcConfig* config,
                            std::uint64_t generation);
    static FontconfigConfiguration make(bool rescanNow, bool reload);

    std::unique_lock<std::recursive_mutex> lock_;
    FcConfig* config_ = nullptr;
    std::uint64_t generation_ = 0;
};

}  // namespace mirel::engine
