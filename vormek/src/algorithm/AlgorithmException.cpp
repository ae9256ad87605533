/*
 * Defines the two exception classes declared in the header, each with its name.
 */
#include "algorithm/AlgorithmException.h"

#include <typeinfo>

namespace vormek::algorithm {

POCO_IMPLEMENT_EXCEPTION(AlgorithmException, Poco::Exception, "vormekAlgorithm exception")
POCO_IMPLEMENT_EXCEPTION(InvalidBase32CharacterException, AlgorithmException, "Base32 exception")

}  // namespace vormek::algorithm
