// Ecommerce Studio's chunk entry: its store starts loading with it.
export { EcommerceStudioPage } from './EcommerceStudioPage';
