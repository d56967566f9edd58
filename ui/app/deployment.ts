// Page constants. Service addresses come from the deployment settings at build time.
import {
  accountBaseUrl as deploymentAccountBaseUrl,
  docsUrl as deploymentDocsUrl,
  gatewayBaseUrl as deploymentGatewayBaseUrl,
  pluginRegistryUrl,
  registerUrl as deploymentRegisterUrl,
} from '../../config/deployment.json';

export const appVersion = '0.1.3';
export const docsUrl: string = deploymentDocsUrl;
export const officialPluginRegistryUrl: string = pluginRegistryUrl;
/** The maker's account service host (its API sits under "/api/v1"). */
export const accountBaseUrl: string = deploymentAccountBaseUrl;
/** The maker's OpenAI-format gateway host. */
export const gatewayBaseUrl: string = deploymentGatewayBaseUrl;
export const registerUrl: string = deploymentRegisterUrl;
