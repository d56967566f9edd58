// Ecommerce Studio's chunk entry: its store starts loading with it.
// The studio utilities are built into the studio chunks' own styles, not the first chunk's.
import '../frame/studios.css';
export { EcommerceStudioPage } from './EcommerceStudioPage';
