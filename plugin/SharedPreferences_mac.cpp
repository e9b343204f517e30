#include "plugin/SharedPreferences.h"

#if JUCE_MAC

 #include <CoreFoundation/CoreFoundation.h>

 #include <mutex>

// On macOS the store is the application-preferences domain that all of the
// maker's plug-ins share; the preferences daemon keeps processes consistent.
namespace vk::prefs
{
namespace
{
constexpr const char* kMakerDomain = "com.veldmark.shared";

struct Domain
{
    std::mutex mutex;
    juce::String name { kMakerDomain };
};

Domain& theDomain()
{
    static Domain domain;
    return domain;
}

// Owns one reference of a CoreFoundation object.
template <typename Ref>
struct CfOwned
{
    explicit CfOwned (Ref r) : ref (r) {}
    ~CfOwned() { if (ref != nullptr) CFRelease (ref); }
    CfOwned (const CfOwned&) = delete;
    CfOwned& operator= (const CfOwned&) = delete;
    Ref ref;
};

CfOwned<CFStringRef> domainName()
{
    auto& domain = theDomain();
    const std::scoped_lock guard (domain.mutex);
    return CfOwned<CFStringRef> (domain.name.toCFString());
}

CfOwned<CFStringRef> keyName (const char* key)
{
    return CfOwned<CFStringRef> (CFStringCreateWithCString (kCFAllocatorDefault, key, kCFStringEncodingUTF8));
}
} // namespace

bool synchronise()
{
    const auto domain = domainName();
    return CFPreferencesAppSynchronize (domain.ref);
}

bool readInt (const char* key, int& value)
{
    const auto domain = domainName();
    const auto name = keyName (key);
    const CfOwned<CFPropertyListRef> stored (CFPreferencesCopyAppValue (name.ref, domain.ref));

    if (stored.ref == nullptr || CFGetTypeID (stored.ref) != CFNumberGetTypeID())
        return false;

    // CFNumberGetValue reports a lossy conversion (a fraction, a value beyond
    // 32 bits) as a failure.
    SInt32 number = 0;

    if (! CFNumberGetValue ((CFNumberRef) stored.ref, kCFNumberSInt32Type, &number))
        return false;

    value = (int) number;
    return true;
}

void writeInt (const char* key, int value)
{
    const auto domain = domainName();
    const auto name = keyName (key);
    const SInt32 number = value;
    const CfOwned<CFNumberRef> stored (CFNumberCreate (kCFAllocatorDefault, kCFNumberSInt32Type, &number));
    CFPreferencesSetAppValue (name.ref, stored.ref, domain.ref);
}

// A domain of its own per test folder keeps tests off the user's real one.
void setFolderForTesting (const juce::File& folder)
{
    auto& domain = theDomain();
    const std::scoped_lock guard (domain.mutex);
    domain.name = folder == juce::File() ? juce::String (kMakerDomain)
                                         : juce::String (kMakerDomain) + ".testing."
                                               + juce::String::toHexString (folder.getFullPathName().hashCode64());
}

// The preferences daemon owns the file; there is no path to hand out.
juce::File storeFile()
{
    return {};
}
} // namespace vk::prefs

#endif
