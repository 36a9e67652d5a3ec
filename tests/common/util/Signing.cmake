# Signed copies of the fixture DLL, made in the build tree with throw-away
# certificates: by the maker, by another publisher, by a name that only starts
# like the maker's, tampered with after signing, and unsigned. The keys never
# leave the build tree.
find_program(SARVOCK_OPENSSL openssl REQUIRED)
find_program(SARVOCK_OSSLSIGNCODE osslsigncode REQUIRED)

set(_keys ${CMAKE_CURRENT_BINARY_DIR}/signing)
set(_bin ${CMAKE_BINARY_DIR}/bin)
set(_signed)

function(_sarvock_make_cert id subject)
    add_custom_command(OUTPUT ${_keys}/${id}.crt ${_keys}/${id}.key
        COMMAND ${CMAKE_COMMAND} -E make_directory ${_keys}
        COMMAND ${SARVOCK_OPENSSL} req -x509 -newkey rsa:2048 -nodes -days 3650 -subj ${subject}
                -addext extendedKeyUsage=codeSigning
                -keyout ${_keys}/${id}.key -out ${_keys}/${id}.crt
        VERBATIM)
endfunction()

function(_sarvock_sign id cert)
    add_custom_command(OUTPUT ${_bin}/sign_${id}.dll
        COMMAND ${CMAKE_COMMAND} -E remove -f ${_bin}/sign_${id}.dll
        COMMAND ${SARVOCK_OSSLSIGNCODE} sign -h sha256 -certs ${_keys}/${cert}.crt -key ${_keys}/${cert}.key
                -n "Sarvock test fixture" -in $<TARGET_FILE:util_sign_fixture> -out ${_bin}/sign_${id}.dll
        DEPENDS util_sign_fixture ${_keys}/${cert}.crt ${_keys}/${cert}.key
        VERBATIM)
endfunction()

_sarvock_make_cert(maker "/CN=Orlith, Inc./O=Orlith, Inc.")
_sarvock_make_cert(other "/CN=Brindle Works Ltd/O=Brindle Works Ltd")
_sarvock_make_cert(lookalike "/CN=Orlith, Inc.X/O=Orlith, Inc.X")
_sarvock_sign(maker maker)
_sarvock_sign(other other)
_sarvock_sign(lookalike lookalike)

# One byte of code changed after signing: the signature no longer matches.
add_custom_command(OUTPUT ${_bin}/sign_tampered.dll
    COMMAND ${CMAKE_COMMAND} -E copy ${_bin}/sign_maker.dll ${_bin}/sign_tampered.dll
    COMMAND sh -c "printf '\\377' | dd of='${_bin}/sign_tampered.dll' bs=1 seek=1040 conv=notrunc status=none"
    DEPENDS ${_bin}/sign_maker.dll
    VERBATIM)
add_custom_command(OUTPUT ${_bin}/sign_unsigned.dll
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:util_sign_fixture> ${_bin}/sign_unsigned.dll
    DEPENDS util_sign_fixture
    VERBATIM)

add_custom_target(util_signed_fixtures DEPENDS
    ${_bin}/sign_maker.dll ${_bin}/sign_other.dll ${_bin}/sign_lookalike.dll
    ${_bin}/sign_tampered.dll ${_bin}/sign_unsigned.dll)
