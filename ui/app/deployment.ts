// Page constants. Service addresses come from the deployment settings at build time.
import { docsUrl as deploymentDocsUrl, pluginRegistryUrl } from '../../config/deployment.json';

export const appVersion = '0.1.3';
export const docsUrl: string = deploymentDocsUrl;
export const officialPluginRegistryUrl: string = pluginRegistryUrl;
