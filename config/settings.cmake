# Deployment settings live in config/deployment.json, the one place both the host and the page
# read them from. A deployment edits that file (or overrides single values with -D); no code
# names any of these values.
file(READ "${CMAKE_CURRENT_LIST_DIR}/deployment.json" _velmora_deployment)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/deployment.json")

macro(_velmora_setting var key doc)
  string(JSON _value GET "${_velmora_deployment}" "${key}")
  set(${var} "${_value}" CACHE STRING "${doc}")
endmacro()

_velmora_setting(VELMORA_IDENTIFIER identifier "Reverse-domain identifier; names the per-user data folders")
# The page origin is <scheme>://<host>; all stored page data belongs to it, so it never changes.
_velmora_setting(VELMORA_PAGE_SCHEME pageScheme "Custom URI scheme that serves the page")
_velmora_setting(VELMORA_PAGE_HOST pageHost "Host part of the page origin")
_velmora_setting(VELMORA_MAKER_DOMAIN makerDomain "The maker's domain")
_velmora_setting(VELMORA_ACCOUNT_BASE_URL accountBaseUrl "Account service base URL")
_velmora_setting(VELMORA_GATEWAY_BASE_URL gatewayBaseUrl "OpenAI-format gateway base URL")
_velmora_setting(VELMORA_REGISTER_URL registerUrl "Registration page")
_velmora_setting(VELMORA_UPDATE_HOST updateHost "Update server host")
_velmora_setting(VELMORA_DOCS_URL docsUrl "Documentation site")
_velmora_setting(VELMORA_PLUGIN_REGISTRY_URL pluginRegistryUrl "Official plug-in registry file")
_velmora_setting(VELMORA_UPDATE_PUBKEY updatePublicKey "Release signing public key: base64 of the minisign public key file")
