export {
  createDateTimeFormat,
  currentLanguage,
  setLanguage,
  subscribeLanguage,
  translate,
  translateMessage,
  type Language,
} from './language';
export { useLanguage } from './useLanguage';
