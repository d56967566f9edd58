// English texts. Both trees hold the same keys and the same placeholders.
const enUS = {
  meta: {
    title: 'Velmora Canvas',
    description: 'An endless board workspace for AI image and video creation',
  },
};
export default enUS;
