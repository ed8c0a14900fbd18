/*
 * Reduces whatever was thrown to a class name and a message. DescribeCaughtError rethrows the
 * current exception to sort it by type, and standard exceptions get their name from
 * ErrorClassName, which falls back on the runtime type.
 */
#include "Errors.h"

#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>
#if defined(__GNUG__)
#include <cxxabi.h>
#endif

namespace {
std::string ReadableTypeName(const std::type_info& type)
{
    const char* name = type.name();
#if defined(__GNUG__)
    int status = 0;
    // The demangler allocates with malloc, hence free as the deleter.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                     std::free);
    if (status == 0 && demangled)
        return demangled.get();
#endif
    return name;
}

// The type of the object being handled by the innermost catch block.
std::string CaughtTypeName()
{
#if defined(__GNUG__)
    if (const std::type_info* type = abi::__cxa_current_exception_type())
        return ReadableTypeName(*type);
#endif
    return "unknown";
}
} // namespace

std::string ErrorClassName(const std::exception& error)
{
    if (const auto* own = dynamic_cast<const Exception*>(&error))
        return own->ClassName();
    return ReadableTypeName(typeid(error));
}

TCaughtError DescribeCaughtError()
{
    const std::exception_ptr caught = std::current_exception();
    // Rethrowing a null exception_ptr is undefined, so a call outside a catch block ends here.
    if (!caught)
        return { "unknown", "no error is being handled" };
    try {
        std::rethrow_exception(caught);
    } catch (const std::exception& error) {
        return { ErrorClassName(error), error.what() };
    } catch (const char* text) {
        // Building a std::string from a null pointer is undefined; a thrown null gives an empty
        // message.
        return { "const char*", text ? text : "" };
    } catch (const std::string& text) {
        return { "std::string", text };
    } catch (...) {
        // With the GNU ABI, a thrown 42 is reported as class "int".
        const std::string type = CaughtTypeName();
        return { type, "an error of type " + type + ", which carries no message" };
    }
}
