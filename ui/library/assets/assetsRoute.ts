// My Assets' chunk entry.
export { AssetsPage } from './AssetsPage';
