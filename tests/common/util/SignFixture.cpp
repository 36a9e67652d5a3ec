// A tiny DLL that the build signs in several ways for the signature tests.
extern "C" __declspec(dllexport) int SignFixtureValue()
{
    return 42;
}
